pub struct E<T: > where { a: , b: Vec<<T>, }
