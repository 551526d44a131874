// No derive here: the viewer prints nothing for this file.
pub fn answer() -> u32 {
    42
}
