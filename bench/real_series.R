# The real price series that the benchmarks time, read in place from the R
# packages that ship them (Debian's r-cran-fbasics, which brings
# r-cran-timeseries with it) and written into the folder given, one CSV per
# series and an index of them. The data sets stay where the packages install
# them; the folder is a build folder's.
#
#   Rscript --vanilla bench/real_series.R DIR
#
# Each CSV holds the values the data set holds, with the decimals of the
# series' finest price (so that a reader finds its tick there): `Close`
# alone for closing prices, `Bid,Ask` for quotes, `High,Low` for bars. How a
# bar is made of a close or a quote is the reader's part (bench/real_series.h).
# Where the set holds a date, its rows are in time order already.
# The index, index.tsv, has a line a series: file, group, what the group is.
# Exit status 3: a package is missing.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) {
  message("usage: Rscript --vanilla real_series.R DIR")
  quit(status = 2)
}
dir <- args[1]
for (p in c("fBasics", "timeSeries")) {
  if (!requireNamespace(p, quietly = TRUE)) {
    message("the R package ", p, " is not installed (apt-get install r-cran-fbasics)")
    quit(status = 3)
  }
}
dir.create(dir, showWarnings = FALSE, recursive = TRUE)

load_set <- function(name, package) {
  e <- new.env()
  data(list = name, package = package, envir = e)
  get(name, envir = e)
}

# The fewest decimals that write every value exactly.
decimals <- function(x) {
  for (d in 0:8) {
    v <- x * 10^d
    if (all(abs(v - round(v)) <= 1e-9 * pmax(1, abs(v)))) return(d)
  }
  8
}

index <- character()

# Written to a temporary name first and then renamed, so that a host reading
# the folder while another run writes it never sees half a file.
write_atomic <- function(lines, file) {
  tmp <- paste0(file, ".tmp", Sys.getpid())
  writeLines(lines, tmp)
  invisible(file.rename(tmp, file))
}

put <- function(file, group, what, columns) {
  d <- decimals(unlist(columns))
  text <- lapply(columns, function(v) formatC(v, format = "f", digits = d))
  write_atomic(c(paste(names(columns), collapse = ","),
                 do.call(paste, c(text, sep = ","))),
               file.path(dir, file))
  index <<- c(index, paste(file, group, what, sep = "\t"))
}

# Thirty Dow Jones stocks, 2,529 daily closes each (1990-12-31 to 2001-01-02).
dj <- load_set("DowJones30", "fBasics")
for (s in names(dj)[-1])
  put(paste0("DowJones30-", s, ".csv"), "DowJones30", "daily closes",
      list(Close = dj[[s]]))

# The NYSE composite index, 9,311 daily closes (1966 to 2002).
nyse <- load_set("nyse", "fBasics")
put("nyse.csv", "nyse", "daily closes", list(Close = nyse[[2]]))

# Swiss bond, stock and real-estate indices and three pension fund indices,
# 1,917 daily closes each (2000 to 2007).
swx <- load_set("SWXLP", "fBasics")
for (s in names(swx)[-1])
  put(paste0("SWXLP-", s, ".csv"), "SWXLP", "daily closes",
      list(Close = swx[[s]]))

# US dollar in Swiss francs, 62,496 half-hourly quotes (1996 to 2001).
chf <- load_set("USDCHF", "timeSeries")
put("USDCHF.csv", "USDCHF", "half-hourly quotes", list(Close = as.numeric(chf)))

# US dollar in Thai baht, June 1997: 2,984 bid and ask quotes of many banks.
# In time order; the eight quotes whose ask is not above the bid (seven equal
# to it, one of 0) are left out.
thb <- load_set("usdthb", "fBasics")
thb <- thb[order(thb$XDATE, method = "radix"), ]
thb <- thb[thb$BID > 0 & thb$ASK > thb$BID, ]
put("usdthb.csv", "usdthb", "bid and ask quotes", list(Bid = thb$BID, Ask = thb$ASK))

# Microsoft, 249 daily bars with their highs and lows (2000 to 2001).
msft <- load_set("msft.dat", "fBasics")
put("msft.csv", "msft.dat", "daily bars", list(High = msft$High, Low = msft$Low))

write_atomic(index, file.path(dir, "index.tsv"))
