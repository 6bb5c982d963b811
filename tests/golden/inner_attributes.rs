// vantor-expand: --spans
// Inner attributes of the body come out as outer attributes before the added test attribute and
// never inside the body; a body of only inner attributes counts as empty.
#[vantor::test]
#[allow(unused_variables)]
async fn t() {
    #![allow(clippy::let_unit_value)]
    let x = ();
}

#[vantor::main]
async fn main() {
    #![allow(dead_code)]
}
