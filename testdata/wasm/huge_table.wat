;; A module that declares a table of 10,000,000 elements, more than the
;; sandbox allows: instantiation is refused.
(module
  (memory (export "memory") 1)
  (table 10000000 funcref)
  (func (export "_start")))
