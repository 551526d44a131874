// A field named `source` is the source by convention, so it must be an error;
// without an attribute the complaint points at the field's name.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct Failed {
    pub source: Option<u32>,
}
