// The meter page. For now it only catches its own errors; its drawing comes later.
import { catchErrors } from "./errorCatch";

catchErrors("strip");
