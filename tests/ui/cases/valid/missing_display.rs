// A variant without a message in an enum whose other variant has one.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error("no such file")]
    Missing,
    Denied {
        path: String,
    },
}
