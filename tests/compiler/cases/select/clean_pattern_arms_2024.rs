//@ features: rt
//@ edition: 2024
//@ mode: run
// Cleaned patterns in `match` arms against references, under edition 2024.

include!("programs/clean_pattern_arms.rs.in");
