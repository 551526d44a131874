// The Unicode properties XID_Start and XID_Continue, of which Rust
// identifiers are made: an identifier is `_` or an XID_Start character,
// followed by XID_Continue characters.
#pragma once

#include <cstdint>

namespace quarvel {

bool is_xid_start(uint32_t code);
bool is_xid_continue(uint32_t code);

}  // namespace quarvel
