//@ features: rt
//@ edition: 2021
//@ mode: run
// Cleaned patterns in `match` arms against references, under edition 2021.

include!("programs/clean_pattern_arms.rs.in");
