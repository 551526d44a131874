// A `#[source]` field must be an error; the complaint points at the `source`
// attribute that gave the field its role.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct Failed {
    #[source]
    pub cause: String,
}
