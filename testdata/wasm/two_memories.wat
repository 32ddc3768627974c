;; A module with two linear memories where the sandbox allows one:
;; instantiation is refused.
(module
  (memory (export "memory") 1)
  (memory 1)
  (func (export "_start")))
