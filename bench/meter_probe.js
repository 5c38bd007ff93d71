// Runs in the meter page of tallymere_test_app for bench/meter_bench.py (see
// src/app/test_hooks.h). Once the page has drawn its first list, it sends the native side
// changed meter lists with `set_strip_items`, the way the panel does, one at a time, and
// measures from the call to the frame that shows the change:
//   arrived  the `strip-items` event reached the page (the native side's round trip)
//   drawn    the page's own listener has put the new list in place
//   painted  the rendering update of the next frame, layout and paint included, is over:
//            a message posted from that frame's animation callback runs right after it
// Each list carries a tag of its round, so lists the panel sends meanwhile are told apart.
// Then, as the floor of these figures, the same measure for a change of one text in the page
// with no call at all (`floor`), and the engine's frame period.
(() => {
  if (window.__tallymereTestLabel !== "strip" || window.__tallymereMeterBench) return;
  window.__tallymereMeterBench = true;
  const handlers = window.webkit.messageHandlers;
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const rounds = Number(window.__tallymereBenchRounds || 100);
  const warmup = 10;

  let waiting = null;
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  receiver.receive = (m) => {
    const arrived = performance.now();
    pageReceive(m);
    if (!waiting || !m || m.kind !== "event" || m.event !== "strip-items") return;
    if (!JSON.stringify(m.payload).includes(waiting.tag)) return;
    const w = waiting;
    waiting = null;
    const drawn = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () =>
        w.done({ arrived: arrived - w.at, drawn: drawn - w.at, painted: performance.now() - w.at });
      channel.port2.postMessage(0);
    });
  };

  // Three models with two gauges each, as the meter shows them; the levels change every round.
  const items = (round) =>
    ["Claude Code", "ChatGPT", "Gemini"].map((name, n) => {
      const level = (round * 7 + n * 31) % 100;
      return {
        title: `${name} ${level}% [r${round}]`,
        level,
        pace: ((round + n) % 20) / 10 - 1,
        tip: null,
        lead: null,
        used: false,
        grey: false,
        name,
        id: `bench-${n}`,
        gauges: [
          { letter: "S", level, pace: 0.1, mark: (round * 3) % 100, text: `${level}%`,
            reset: "3:00 PM" },
          { letter: "W", level: 100 - level, pace: -0.2, mark: 40, text: `${100 - level}%`,
            reset: "Jan 3" },
        ],
      };
    });

  let nextId = 900000;
  const once = (round) =>
    new Promise((done) => {
      const tag = `[r${round}]`;
      waiting = { tag, at: performance.now(), done };
      const args = { items: items(round) };
      handlers.tallymere.postMessage(
        JSON.stringify({ kind: "invoke", id: nextId++, cmd: "set_strip_items", args }),
      );
    });
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const afterFrame = () =>
    new Promise((done) =>
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done();
        channel.port2.postMessage(0);
      }),
    );

  const floor = async () => {
    const name = document.querySelector("#items .it .nm") || document.getElementById("items");
    const times = [];
    for (let round = 0; round < 60; round++) {
      await pause(120 + ((round * 37) % 50));
      const at = performance.now();
      name.textContent = `floor ${round}`;
      await afterFrame();
      times.push(performance.now() - at);
    }
    const stamps = [];
    for (let i = 0; i < 61; i++) stamps.push(await new Promise((done) => requestAnimationFrame(done)));
    const periods = stamps.slice(1).map((t, i) => t - stamps[i]);
    return { floor: times, periods };
  };

  const start = async () => {
    const samples = [];
    for (let round = 0; round < warmup + rounds; round++) {
      const sample = await Promise.race([once(round), pause(5000).then(() => null)]);
      if (sample === null) {
        report({ bench_error: `round ${round}: no strip-items event within 5 s` });
        return;
      }
      if (round >= warmup) samples.push(sample);
      // Apart from one another and from the display's frame clock.
      await pause(120 + ((round * 37) % 50));
    }
    report({ bench: samples, ...(await floor()) });
  };
  // The page's first list, from the panel, comes before the rounds.
  const first = () => (document.querySelector("#items .it") ? start() : setTimeout(first, 50));
  first();
})();
