// A C++ host linked against the installed library: Spearman's rho of (1, 0, 2).
#include <tarpo.h>

int main() {
  int ranks[] = {1, 0, 2};
  int n = 3;
  double rho = 0.0;
  rho_EC(nullptr, nullptr, ranks, &n, &rho);
  return rho == 0.5 ? 0 : 1;
}
