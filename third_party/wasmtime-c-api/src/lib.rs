//! Re-exports wasmtime's C API so that it builds as one static library.
pub use wasmtime_c_api::*;
