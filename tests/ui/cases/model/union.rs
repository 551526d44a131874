// Unions cannot derive the error traits: the error spans the whole declaration.
use quarvel::Error;

#[derive(Error)]
#[repr(C)]
pub union Bits {
    pub int: u32,
    pub float: f32,
}
