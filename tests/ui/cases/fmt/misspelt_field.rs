use quarvel::Error;

// A placeholder naming no field: rustc reports the unknown value at the
// format string, and offers no field of a similar name as a replacement for
// the whole string (`#[error(index)]` would not compile).
#[derive(Error, Debug)]
#[error("record {indx} is malformed")]
pub struct Malformed {
    pub index: usize,
}

fn main() {}
