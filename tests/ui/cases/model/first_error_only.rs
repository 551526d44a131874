// Two problems in one declaration: only the first, the item's own attribute,
// is reported.
use quarvel::Error;

#[derive(Error, Debug)]
#[error]
pub struct Twice {
    #[source(io)]
    pub cause: std::io::Error,
}
