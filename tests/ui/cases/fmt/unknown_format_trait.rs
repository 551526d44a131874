use quarvel::Error;

// The literal is rebuilt by the derive, yet rustc points into the user's string.
#[derive(Error, Debug)]
#[error("cannot read {path} ({path:Q})")]
pub struct ReadError {
    path: String,
}

fn main() {}
