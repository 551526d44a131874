// A rejected type without any message writes its own `Display`: the fallback
// adds no `Display` of its own to conflict with it, so only the derive's
// error is printed.
use quarvel::Error;
use std::fmt;

#[derive(Error, Debug)]
#[source]
pub struct Handmade {
    pub code: u32,
}

impl fmt::Display for Handmade {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "code {}", self.code)
    }
}

pub fn as_dyn(e: &Handmade) -> &dyn std::error::Error {
    e
}
