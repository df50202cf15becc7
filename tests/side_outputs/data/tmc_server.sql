
 #Fill the CountryTable 
INSERT INTO CountryTable VALUES ('1','13','Deutschland'); 
INSERT INTO CountryTable VALUES ('2','1','USA'); 
INSERT INTO CountryTable VALUES ('3','0','Japan'); 
INSERT INTO CountryTable VALUES ('4','5','Cote d''Ivoire'); 

 #Fill the TMCLocationTable 
INSERT INTO TMCLocationTable VALUES ('1','1','3.00','1'); 
INSERT INTO TMCLocationTable VALUES ('2','33','3.00','2'); 
INSERT INTO TMCLocationTable VALUES ('3','0','3.00','3'); 
INSERT INTO TMCLocationTable VALUES ('4','7','3.00','4'); 

 #Fill the TMCLocation and the Rectangle
INSERT INTO Rectangle VALUES('1','10','30','40','20'); 
INSERT INTO TMCLocation VALUES ('1','12345','1','0','1','0'); 
INSERT INTO Rectangle VALUES('2','100','300','400','200'); 
INSERT INTO TMCLocation VALUES ('2','777','2','0','2','0'); 
INSERT INTO Rectangle VALUES('3','-5','-1','-2','-6'); 
INSERT INTO TMCLocation VALUES ('3','4242','4','0','3','0'); 
