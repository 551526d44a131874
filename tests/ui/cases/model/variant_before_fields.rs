// A variant's own attributes are read before its fields.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum Order {
    #[error()]
    Only(#[source(x)] std::io::Error),
}
