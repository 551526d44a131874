#[error("{0} at {1:?} ({0:#x}, {1:>8}, {0:o} {0:X} {0:p} {0:b} {0:e} {0:E})")]
struct E(u32, String);
