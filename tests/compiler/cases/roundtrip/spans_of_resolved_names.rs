//@ mode: check
//@ error: 15:38-15:49 cannot find value `missing_one` in this scope
//@ error: 16:33-16:44 cannot find value `missing_two` in this scope
//@ error: 17:37-17:46 cannot find value `missing` in this scope
//@ error: 18:32-18:43 cannot find type `MissingType` in this scope
// A name that fails to resolve is reported where the user wrote it, also after the core has
// rebuilt the tree around it and through a deep group that the core had to open.

use vantor_roundtrip::{roundtrip_keep, roundtrip_rebuild};

pub struct Here;

pub fn f() {
    let _ = Here;
    roundtrip_rebuild!(let _x = [( { missing_one } )];);
    roundtrip_keep!(let _y = (((missing_two))););
    roundtrip_rebuild!(let _z = [[[[r#missing]]]];);
    roundtrip_rebuild!(let _w: MissingType = Here;);
}
