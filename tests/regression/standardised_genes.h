// Reads the gene rows of an example expression file ("$" lines skipped; a name, then one
// value per sample) and standardises each row: centred, divided by its population
// standard deviation. Shared by the solver's tests and its benchmark; header only.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<double>> read_standardised_genes(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> genes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '$') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    double mean = 0.0;
    for (double v : row) mean += v;
    mean /= row.size();
    double ss = 0.0;
    for (double &v : row) {
      v -= mean;
      ss += v * v;
    }
    const double sd = std::sqrt(ss / row.size());
    for (double &v : row) v /= sd;
    genes.push_back(std::move(row));
  }
  return genes;
}
