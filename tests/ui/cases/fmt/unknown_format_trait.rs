use quarvel::Error;

// The derive leaves the literal as written and hands on the user's token: rustc points into the string.
#[derive(Error, Debug)]
#[error("cannot read {path} ({path:Q})")]
pub struct ReadError {
    path: String,
}

fn main() {}
