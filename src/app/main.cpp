// Tallymere's entry point.
#include <cstdio>

int main() {
  std::printf("Tallymere %s\n", "0.1.0");
  return 0;
}
