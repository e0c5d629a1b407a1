library(testthat)
library(tarpo)

test_check("tarpo")
