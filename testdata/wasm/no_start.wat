;; A module with memory but no "_start" function.
(module
  (memory (export "memory") 1))
