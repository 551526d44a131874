// A rejected type that does not implement `Debug`: the placeholder `Error`
// impl adds no error of its own, and `Display` is still there.
use quarvel::Error;

#[derive(Error)]
#[error("one")]
#[error("two")]
pub struct NoDebug {
    pub code: u32,
}

pub fn message(e: &NoDebug) -> String {
    e.to_string()
}
