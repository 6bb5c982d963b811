// vantor-expand:
// A lexing error is reported with the file, line and column, and nothing is printed.
fn f() {
    let s = "unterminated;
}
