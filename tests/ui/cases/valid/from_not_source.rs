// `#[from]` and `#[source]` on different fields.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[from]
    pub io: std::io::Error,
    #[source]
    pub cause: std::fmt::Error,
}
