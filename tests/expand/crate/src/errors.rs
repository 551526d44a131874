use quarvel::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("cannot read {path} (a path long enough to make rustfmt break this line)")]
    Read { path: String, #[source] cause: std::io::Error },
    #[error(transparent)]
    Parse(#[from] std::num::ParseIntError),
}

#[derive(Error, Debug)]
#[error("timed out after {0} s")]
pub struct Timeout(pub u64);
