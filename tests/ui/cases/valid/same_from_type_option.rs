// An optional `#[from]` field converts from its inner type, so it clashes with
// a variant converting from that type; the later `#[from]` field is underlined.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("leaf")]
pub struct Leaf;

#[derive(Error, Debug)]
pub enum TreeError {
    #[error("maybe a leaf")]
    Maybe(#[from] Option<Leaf>),
    #[error("a leaf")]
    Leaf(#[from] Leaf),
}
