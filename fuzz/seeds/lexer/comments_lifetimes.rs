/* nested /* comment */ still */ //! inner doc
/// outer doc with "quotes" and \ backslash
/** block doc */ /*! inner block doc */
fn f<'a>(x: &'a u8) -> char { 'x'; '\n'; '\u{1F600}'; b'\x7f'; x }