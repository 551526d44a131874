// `#[from]` on two fields of one struct.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[from]
    pub io: std::io::Error,
    #[from]
    pub fmt: std::fmt::Error,
}
