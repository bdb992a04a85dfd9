# What a program that builds the benchmarks' inputs (bench/series.h)
# compiles, and where it finds what they are read from at run time: the
# made-up sample that stands in where no real daily bars are installed, the
# R script that writes the R packages' series, and the build folder's place
# for them.
set(MORVALEN_BENCH_INPUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/daily_bars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/real_series.cpp)
set(MORVALEN_BENCH_DEFINES
  MORVALEN_BENCH_SAMPLE="${PROJECT_SOURCE_DIR}/examples/data/sample.csv"
  MORVALEN_BENCH_R_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/real_series.R"
  MORVALEN_BENCH_REAL_DIR="${PROJECT_BINARY_DIR}/real-series")
