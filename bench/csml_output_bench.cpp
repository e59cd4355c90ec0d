// Times the semlasso network file: B stores of g targets over g parents with k
// kept coefficients per target (E = g k edges over g nodes), written to
// /dev/null through movral1_output_CSML (network build, circle layout, writer).
//   csml_output_bench [k]     (default 20)
// Prints the time per node + edge for g = 1000 .. 16000; a cost that grows with
// N x E shows as a per-element time that grows with g.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/pointer_array.h"
#include "data/data.h"
#include "driver/csml_output.h"

int main(int argc, char **argv) {
  MRQ_init();
  MOVRA_ERR = fopen("/dev/null", "w");
  const int k = argc > 1 ? atoi(argv[1]) : 20;
  for (int g = 1000; g <= 16000; g *= 2) {
    MRQ_Data *d = MRQ_Data_new();
    MRQ_IntArray *genes = MRQ_IntArray_new();
    for (int i = 0; i < g; i++) {
      const std::string name = "gene" + std::to_string(i);
      MRQ_StrArray_add_copy(d->names, name.c_str());
      MRQ_StrArray_add_copy(d->aliases, name.c_str());
      MRQ_IntArray_add(genes, i);
    }
    d->p = g;
    std::vector<std::vector<double>> rows(g, std::vector<double>(g, 0.0));
    std::vector<double *> B;
    for (int i = 0; i < g; i++) {
      for (int j = 1; j <= k; j++) rows[i][(i + j * 7919) % g] = (j % 2 ? 0.5 : -0.5) / j;
      B.push_back(rows[i].data());
    }
    const auto start = std::chrono::steady_clock::now();
    movral1_output_CSML(B.data(), genes, genes, "/dev/null", d);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("g = %5d  E = %7d  %8.1f ms  %.3f us per node + edge\n", g, g * k, ms, 1000.0 * ms / (g + g * k));
    MRQ_IntArray_delete(genes);
    MRQ_Data_delete(d);
  }
  return 0;
}
