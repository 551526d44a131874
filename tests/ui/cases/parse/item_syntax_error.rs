// rustc rejects the item itself, so the derive never runs: only rustc's own
// parse error may appear, with nothing added by the derive.
#[derive(quarvel::Error)]
struct;
