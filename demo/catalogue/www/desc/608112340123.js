var desc='<p>懒人沙发豆袋单人卧室小户型 可拆洗</p><p><img src="{{base}}/img/0110_desc1_big.jpg" align="absmiddle"></p>';
