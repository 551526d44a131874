// In an enum, a `#[source]` field and a field named `source` must be errors
// too; each complaint points at what gave the field its role.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum Failed {
    #[error("index")]
    Index {
        #[source]
        index: usize,
    },
    #[error("named")]
    Named { source: String },
    #[error(transparent)]
    Forwarded(u8),
}
