// A rejected declaration still gets placeholder `Error` and `Display`
// implementations: the code below, which treats the type as an error, adds
// no diagnostic of its own; only the derive's error is printed.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum Rejected {
    #[error("ok")]
    Fine,
    #[error("bad {}", .0u8)]
    Bad(u8),
}

pub fn as_dyn(e: &Rejected) -> &dyn std::error::Error {
    e
}

pub fn boxed(e: Rejected) -> Box<dyn std::error::Error + Send + Sync> {
    Box::new(e)
}

pub fn message(e: &Rejected) -> String {
    e.to_string()
}
