;; A module that grows a funcref table by one element at a time until
;; table.grow answers -1, then writes the table's size in decimal to
;; standard output. Without a limit on table elements the loop would take
;; gigabytes before the deadline.
(module
  (import "wasi_snapshot_preview1" "fd_write" (func $fd_write (param i32 i32 i32 i32) (result i32)))
  (memory (export "memory") 1)
  (table $grown 0 funcref)
  (func (export "_start")
    (local $size i32)
    (local $at i32)
    (block $refused
      (loop $grow
        (br_if $refused (i32.eq (table.grow $grown (ref.null func) (i32.const 1)) (i32.const -1)))
        (br $grow)))
    ;; The digits, last first, end at byte 64.
    (local.set $size (table.size $grown))
    (local.set $at (i32.const 64))
    (loop $digit
      (local.set $at (i32.sub (local.get $at) (i32.const 1)))
      (i32.store8 (local.get $at) (i32.add (i32.const 48) (i32.rem_u (local.get $size) (i32.const 10))))
      (local.set $size (i32.div_u (local.get $size) (i32.const 10)))
      (br_if $digit (local.get $size)))
    ;; One iovec at 0: the digits from $at to 64.
    (i32.store (i32.const 0) (local.get $at))
    (i32.store (i32.const 4) (i32.sub (i32.const 64) (local.get $at)))
    (drop (call $fd_write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))
