-- Тальвира: резервная копия каталога
SET NAMES cp1251;
/*!40101 SET @x=1 */;
DROP TABLE IF EXISTS `documents`;
CREATE TABLE `documents` (
  `id` int NOT NULL AUTO_INCREMENT,
  `caption` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`id`)
);
INSERT INTO `documents` VALUES (1,'it''s'),(2,'a\'b;c'),(3,"q;\"");
UPDATE `photos` SET `image` = CONCAT(`image`, 0x3B27) WHERE `doc_id` = 1;
-- Конец резервной копии
