// A source field whose type borrows with a non-'static lifetime.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError<'a> {
    #[source]
    pub inner: &'a std::io::Error,
}
