// `#[source]` on two fields of one struct.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[source]
    pub io: std::io::Error,
    #[source]
    pub fmt: std::fmt::Error,
}
