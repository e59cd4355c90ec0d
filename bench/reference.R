# Reference timings in R for bench/compare.sh (one core: run with OMP_NUM_THREADS=1 and
# OPENBLAS_NUM_THREADS=1).
#   Rscript reference.R paths    EDF REPEATS [ours.bin]   glmnet paths, ms per path
#   Rscript reference.R semlasso EDF                      whole glmnet loop with AICc selection
#   Rscript reference.R huge     EDF                      huge neighbourhood selection ("mb")
#   Rscript reference.R sampled  EDF COUNT SEED           glmnet paths of COUNT random targets,
#                                                         ms per path and the loop projected from it
# Every mode prints "key value" lines.
#
# The problems are those of the semlasso method: gene rows centred and divided by their
# population standard deviation; each gene regressed on all the others without intercept;
# 100 penalties from lambda_max = max |x_j'y| down by 0.1^(1/99) on the objective
# 1/2 RSS + lambda |b|, given to glmnet as lambda / n (its objective is 1/(2n) RSS + lambda |b|);
# at most n/2 variables ever enter (glmnet's pmax).
suppressPackageStartupMessages({
  library(glmnet)
  library(huge)
})

read_edf <- function(path) {
  lines <- readLines(path)
  lines <- lines[nchar(lines) > 0 & substr(lines, 1, 1) != "$"]
  fields <- strsplit(lines, "\t", fixed = TRUE)
  m <- t(vapply(fields, function(f) as.numeric(f[-1]), numeric(length(fields[[1]]) - 1)))
  rownames(m) <- vapply(fields, `[`, "", 1)
  m
}

standardise_rows <- function(m) {
  m <- m - rowMeans(m)
  m / sqrt(rowMeans(m^2))
}

nlambda <- 100
ratio <- 0.1^(1 / (nlambda - 1))

# Samples x genes matrix of the standardised data.
samples_by_genes <- function(path) t(standardise_rows(read_edf(path)))

glmnet_path <- function(X, y) {
  n <- nrow(X)
  lam <- max(abs(crossprod(X, y))) * ratio^(0:(nlambda - 1))
  suppressWarnings(glmnet(X, y, family = "gaussian", lambda = lam / n, standardize = FALSE,
                          intercept = FALSE, type.gaussian = "covariance", pmax = n %/% 2))
}

# The step of smallest AICc (earliest among equals), as the semlasso method selects it.
aicc_coefficients <- function(fit, X, y) {
  n <- nrow(X)
  B <- as.matrix(fit$beta)
  rss <- colSums((y - X %*% B)^2)
  df <- colSums(B != 0)
  loglik <- -(n / 2) * (1 + log(2 * pi * rss / n))
  crit <- ifelse(n - df - 1 > 0, -2 * loglik + 2 * df * n / (n - df - 1), Inf)
  B[, which.min(crit)]
}

# Seconds to slice the problems alone, subtracted from the timed loops (R's clock has a
# resolution of 1 ms, too coarse to time one path).
slicing_seconds <- function(D) {
  t0 <- proc.time()[["elapsed"]]
  for (g in seq_len(ncol(D))) {
    X <- D[, -g]
    y <- D[, g]
  }
  proc.time()[["elapsed"]] - t0
}

mode_paths <- function(path, repeats, ours) {
  D <- samples_by_genes(path)
  genes <- ncol(D)
  times <- numeric(repeats)
  for (r in seq_len(repeats)) {
    slicing <- slicing_seconds(D)
    t0 <- proc.time()[["elapsed"]]
    for (g in seq_len(genes)) fit <- glmnet_path(D[, -g], D[, g])
    times[r] <- proc.time()[["elapsed"]] - t0 - slicing
  }
  cat("glmnet_ms_best", 1000 * min(times) / genes, "\n")
  cat("glmnet_ms_mean", 1000 * mean(times) / genes, "\n")
  steps <- numeric(genes)
  selected <- matrix(0, genes, genes)
  for (g in seq_len(genes)) {
    X <- D[, -g]
    y <- D[, g]
    fit <- glmnet_path(X, y)
    steps[g] <- length(fit$lambda)
    selected[g, -g] <- aicc_coefficients(fit, X, y)
  }
  cat("glmnet_mean_steps", mean(steps), "\n")
  if (!is.na(ours)) {
    mine <- matrix(readBin(ours, "double", genes * genes), genes, genes, byrow = TRUE)
    same_support <- rowSums((mine != 0) != (selected != 0)) == 0
    cat("same_selected_support", sum(same_support), "of", genes, "\n")
    cat("max_coef_diff_same_support", max(abs(mine - selected)[same_support, ]), "\n")
  }
}

mode_semlasso <- function(path) {
  t0 <- proc.time()[["elapsed"]]
  D <- samples_by_genes(path)
  genes <- ncol(D)
  B <- matrix(0, genes, genes)
  for (g in seq_len(genes)) {
    X <- D[, -g]
    y <- D[, g]
    B[g, -g] <- aicc_coefficients(glmnet_path(X, y), X, y)
  }
  cat("glmnet_loop_s", proc.time()[["elapsed"]] - t0, "\n")
  cat("glmnet_loop_edges", sum(abs(B) > 1e-05), "\n")
}

# Genome-scale sets: a sample of the paths, each target on all other genes as in mode_paths,
# timed one by one (each path takes far longer than R's 1 ms clock resolution).
mode_sampled <- function(path, count, seed) {
  D <- samples_by_genes(path)
  set.seed(seed)
  seconds <- 0
  for (g in sample(ncol(D), count)) {
    X <- D[, -g]
    y <- D[, g]
    t0 <- proc.time()[["elapsed"]]
    fit <- glmnet_path(X, y)
    seconds <- seconds + proc.time()[["elapsed"]] - t0
  }
  cat("glmnet_sampled_ms_per_path", 1000 * seconds / count, "\n")
  cat("glmnet_projected_loop_s", seconds / count * ncol(D), "\n")
}

mode_huge <- function(path) {
  t0 <- proc.time()[["elapsed"]]
  D <- samples_by_genes(path)
  fit <- huge(D, method = "mb", nlambda = nlambda, lambda.min.ratio = 0.1, verbose = FALSE)
  cat("huge_mb_s", proc.time()[["elapsed"]] - t0, "\n")
  cat("huge_mb_lambdas", length(fit$lambda), "\n")
}

args <- commandArgs(trailingOnly = TRUE)
switch(args[1],
  paths = mode_paths(args[2], as.integer(args[3]), if (length(args) > 3) args[4] else NA),
  semlasso = mode_semlasso(args[2]),
  huge = mode_huge(args[2]),
  sampled = mode_sampled(args[2], as.integer(args[3]), as.integer(args[4])),
  stop("unknown mode: ", args[1]))
