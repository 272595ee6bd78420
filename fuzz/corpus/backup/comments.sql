# hash comment; not a statement
SELECT 1; -- dash comment;
SELECT 2 --not a comment
;/* block; */SELECT `a;b`/* x */;
--
SELECT 3-1;/*! code */;  