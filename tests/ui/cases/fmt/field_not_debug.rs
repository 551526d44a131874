// A field shown with `{:?}` must implement `Debug`; the complaint points at
// the format string.
use quarvel::Error;

pub struct Opaque;

#[derive(Error)]
#[error("bad value {value:?}")]
pub struct Failed {
    pub value: Opaque,
}

impl std::fmt::Debug for Failed {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("Failed")
    }
}
