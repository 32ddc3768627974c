;; A module that imports a function outside WASI preview 1.
(module
  (import "env" "host_call" (func $host_call))
  (memory (export "memory") 1)
  (func (export "_start") (call $host_call)))
