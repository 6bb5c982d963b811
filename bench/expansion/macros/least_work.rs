//! (c) The least-work test attribute: emits exactly the default expansion of `vantor::test`
//! (current-thread runtime, pinned body future, the standard test attribute) while doing as
//! little as an implementation of that output can. It never opens a group: the head's trees and
//! the body's top-level trees are moved as received, the body's top level is walked once to find
//! the last statement (whose first and last trees lend their spans to the generated code), and
//! the fixed code is built tree by tree. It checks nothing: it is the floor for this output, not
//! a usable macro.
extern crate proc_macro;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut head: Vec<TokenTree> = item.into_iter().collect();
    let body = match head.pop() {
        Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
        _ => panic!("expected a function body"),
    };
    let attrs_end = outer_attributes_end(&head);
    let output_type = return_type(&head[attrs_end..]);

    // The body's top level, once: leading inner attributes, then the statement split.
    let mut trees = body.stream().into_iter().peekable();
    let mut inner_attrs: Vec<TokenTree> = Vec::new();
    let mut rest: Vec<TokenTree> = Vec::new();
    let mut has_inner = false;
    if matches!(trees.peek(), Some(TokenTree::Punct(p)) if p.as_char() == '#') {
        // Rare: the body has inner attributes, so B is a new group without them.
        let all: Vec<TokenTree> = trees.by_ref().collect();
        let mut i = 0;
        while i + 2 < all.len() && is_punct(&all[i], '#') && is_punct(&all[i + 1], '!') {
            match &all[i + 2] {
                TokenTree::Group(g) if g.delimiter() == Delimiter::Bracket => {}
                _ => break,
            }
            inner_attrs.push(all[i].clone());
            inner_attrs.push(all[i + 2].clone());
            i += 3;
        }
        has_inner = i > 0;
        rest = all[i..].to_vec();
    }
    let mut done: (Option<Span>, Option<Span>) = (None, None);
    let mut cur: (Option<Span>, Option<Span>) = (None, None);
    let mut note = |t: &TokenTree| {
        if cur.0.is_none() {
            cur.0 = Some(t.span());
        } else {
            cur.1 = Some(t.span());
        }
        if is_punct(t, ';') {
            done = cur;
            cur = (None, None);
        }
    };
    if has_inner || !rest.is_empty() {
        rest.iter().for_each(&mut note);
    } else {
        trees.for_each(|t| note(&t));
    }
    let last = if cur.0.is_some() { cur } else { done };
    let first_span = last.0.unwrap_or_else(Span::call_site);
    let last_span = last.1.unwrap_or(first_span);
    let b = if has_inner {
        let mut g = Group::new(Delimiter::Brace, rest.into_iter().collect());
        g.set_span(body.span());
        g
    } else {
        body.clone()
    };

    let cs = Span::call_site();
    let mut out: Vec<TokenTree> = Vec::with_capacity(head.len() + 8);
    out.extend(head[..attrs_end].iter().cloned());
    out.extend(inner_attrs);
    punct(&mut out, '#', cs);
    out.push(group(Delimiter::Bracket, cs, |a| {
        path(a, &["", "core", "prelude", "v1", "test"], cs);
    }));
    let mut dropped_async = false;
    for t in &head[attrs_end..] {
        if !dropped_async && matches!(t, TokenTree::Ident(i) if i.to_string() == "async") {
            dropped_async = true;
            continue;
        }
        out.push(t.clone());
    }

    let mut inner: Vec<TokenTree> = Vec::with_capacity(64);
    // let body = async B; vantor::pin!(body);
    idents(&mut inner, &["let", "body"], cs);
    punct(&mut inner, '=', cs);
    ident(&mut inner, "async", cs);
    inner.push(TokenTree::Group(b));
    punct(&mut inner, ';', cs);
    ident(&mut inner, "vantor", first_span);
    colons(&mut inner, cs);
    ident(&mut inner, "pin", cs);
    punct(&mut inner, '!', cs);
    inner.push(group(Delimiter::Parenthesis, cs, |a| ident(a, "body", cs)));
    punct(&mut inner, ';', cs);
    // let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = T>> = body;
    idents(&mut inner, &["let", "body"], cs);
    punct(&mut inner, ':', cs);
    path(&mut inner, &["", "core", "pin", "Pin"], cs);
    punct(&mut inner, '<', cs);
    punct(&mut inner, '&', cs);
    idents(&mut inner, &["mut", "dyn"], cs);
    path(&mut inner, &["", "core", "future", "Future"], cs);
    punct(&mut inner, '<', cs);
    ident(&mut inner, "Output", cs);
    punct(&mut inner, '=', cs);
    match output_type {
        Some(ty) => inner.extend(ty.iter().cloned()),
        None => inner.push(group(Delimiter::Parenthesis, cs, |_| {})),
    }
    joint(&mut inner, '>', cs);
    punct(&mut inner, '>', cs);
    punct(&mut inner, '=', cs);
    ident(&mut inner, "body", cs);
    punct(&mut inner, ';', cs);
    // #[allow(clippy::expect_used, clippy::diverging_sub_expression)] { return ...; }
    let ls = last_span;
    punct(&mut inner, '#', ls);
    inner.push(group(Delimiter::Bracket, ls, |a| {
        ident(a, "allow", ls);
        a.push(group(Delimiter::Parenthesis, ls, |l| {
            path(l, &["clippy", "expect_used"], ls);
            punct(l, ',', ls);
            path(l, &["clippy", "diverging_sub_expression"], ls);
        }));
    }));
    inner.push(group(Delimiter::Brace, ls, |r| {
        ident(r, "return", ls);
        let fs = first_span;
        path(r, &["vantor", "runtime", "Builder", "new_current_thread"], fs);
        r.push(group(Delimiter::Parenthesis, fs, |_| {}));
        for (name, arg) in [("enable_all", None), ("build", None), ("expect", Some(0)), ("block_on", Some(1))] {
            punct(r, '.', ls);
            ident(r, name, ls);
            r.push(group(Delimiter::Parenthesis, ls, |a| match arg {
                Some(0) => {
                    let mut lit = Literal::string("Failed building the Runtime");
                    lit.set_span(ls);
                    a.push(TokenTree::Literal(lit));
                }
                Some(_) => ident(a, "body", cs),
                None => {}
            }));
        }
        punct(r, ';', ls);
    }));

    let mut fn_body = Group::new(Delimiter::Brace, inner.into_iter().collect());
    fn_body.set_span(body.span());
    out.push(TokenTree::Group(fn_body));
    out.into_iter().collect()
}

// Leading `#` `[...]` pairs of the head.
fn outer_attributes_end(head: &[TokenTree]) -> usize {
    let mut i = 0;
    while i + 1 < head.len() && is_punct(&head[i], '#') {
        match &head[i + 1] {
            TokenTree::Group(g) if g.delimiter() == Delimiter::Bracket => i += 2,
            _ => break,
        }
    }
    i
}

// The trees after the signature's `->` up to `where` (or the end): the parameter list is the
// first parenthesis group outside the generic parameters, whose `<`/`>` are counted.
fn return_type(sig: &[TokenTree]) -> Option<&[TokenTree]> {
    let mut depth = 0i32;
    let mut i = 0;
    let mut after_fn = false;
    while i < sig.len() {
        match &sig[i] {
            TokenTree::Ident(id) if !after_fn && id.to_string() == "fn" => after_fn = true,
            TokenTree::Punct(p) if after_fn && p.as_char() == '<' => depth += 1,
            TokenTree::Punct(p) if after_fn && p.as_char() == '>' && !follows_joint_minus(sig, i) => depth -= 1,
            TokenTree::Group(g) if after_fn && depth == 0 && g.delimiter() == Delimiter::Parenthesis => break,
            _ => {}
        }
        i += 1;
    }
    let rest = sig.get(i + 1..)?;
    if rest.len() < 2 || !is_punct(&rest[0], '-') || !is_punct(&rest[1], '>') {
        return None;
    }
    let ty = &rest[2..];
    let end = ty
        .iter()
        .position(|t| matches!(t, TokenTree::Ident(id) if id.to_string() == "where"))
        .unwrap_or(ty.len());
    Some(&ty[..end])
}

fn follows_joint_minus(sig: &[TokenTree], i: usize) -> bool {
    i > 0 && matches!(&sig[i - 1], TokenTree::Punct(p) if p.as_char() == '-' && p.spacing() == Spacing::Joint)
}

fn is_punct(t: &TokenTree, ch: char) -> bool {
    matches!(t, TokenTree::Punct(p) if p.as_char() == ch)
}

fn punct(out: &mut Vec<TokenTree>, ch: char, span: Span) {
    let mut p = Punct::new(ch, Spacing::Alone);
    p.set_span(span);
    out.push(TokenTree::Punct(p));
}

fn joint(out: &mut Vec<TokenTree>, ch: char, span: Span) {
    let mut p = Punct::new(ch, Spacing::Joint);
    p.set_span(span);
    out.push(TokenTree::Punct(p));
}

fn colons(out: &mut Vec<TokenTree>, span: Span) {
    joint(out, ':', span);
    punct(out, ':', span);
}

fn ident(out: &mut Vec<TokenTree>, text: &str, span: Span) {
    out.push(TokenTree::Ident(Ident::new(text, span)));
}

fn idents(out: &mut Vec<TokenTree>, texts: &[&str], span: Span) {
    for t in texts {
        ident(out, t, span);
    }
}

// `a::b::c`, or `::a::b` when the first segment is empty. For the builder path the first
// segment carries `span` like the rest: the caller passes the runtime path's span.
fn path(out: &mut Vec<TokenTree>, segments: &[&str], span: Span) {
    for (k, s) in segments.iter().enumerate() {
        if k > 0 {
            colons(out, span);
        }
        if !s.is_empty() {
            ident(out, s, span);
        }
    }
}

fn group(delimiter: Delimiter, span: Span, fill: impl FnOnce(&mut Vec<TokenTree>)) -> TokenTree {
    let mut inner = Vec::new();
    fill(&mut inner);
    let mut g = Group::new(delimiter, inner.into_iter().collect());
    g.set_span(span);
    TokenTree::Group(g)
}
