var desc='<p>316医用级不锈钢内胆，12小时保温。</p><p><img src="{{base}}/img/0109_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0109_desc2.jpg" align="absmiddle"></p>';
