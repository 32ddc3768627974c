;; A module whose memory starts at 9000 pages (about 590 MB), more than the
;; sandbox allows: instantiation fails.
(module
  (memory (export "memory") 9000)
  (func (export "_start")))
